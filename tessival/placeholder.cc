// Defines one global int, zero-initialized because it has static storage.
int placeholder_tessival;
