/* The floor of starting a process here: a static program that does nothing. */
int main(void) { return 0; }
