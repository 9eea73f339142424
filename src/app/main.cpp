/*
 * Hands the whole program to runOperator and returns its exit status.
 */
#include "OperatorApplication.h"

int main(int argc, char *argv[])
{
    return runOperator(argc, argv);
}
