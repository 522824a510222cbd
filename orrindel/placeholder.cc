// Defines a single global integer, zero at startup, with external linkage.
int placeholder_orrindel;
