/* The smallest C program, linked static: the floor of a program's start. */
int main(void) { return 0; }
