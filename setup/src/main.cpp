/*
 * Hands the whole process to installer_main, which does not return.
 */
#include "installer_main.h"

int main() { setup::installer_main(); }
