// The smallest C++ program: the baseline for start-up time and memory.
int main() {}
