// Defines a single zero-initialised global integer and contains no functions.
int placeholder_corvane;
