/*
 * Hands the process to run_app, which does not return here.
 */
#include "run_app.h"

int main() { app_lib::run_app(); }
