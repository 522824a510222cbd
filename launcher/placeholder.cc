// Defines a single global integer, zero-initialized at start-up, and no functions.
int placeholder_launcher;
