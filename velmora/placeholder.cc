// Defines a single global integer, zero at program start, and no functions.
int placeholder_velmora;
