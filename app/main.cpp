#include <cstdio>
int main() {
    std::puts("corvix");
    return 0;
}
