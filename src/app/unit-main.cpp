#include "OperatorApplication.h"

// The controller unit: the same screen, answering the operator program over the link.
int main(int argc, char *argv[])
{
    OperatorConfig config;
    config.role = ProgramRole::Unit;
    return runOperator(argc, argv, config);
}
