/*
 * Defines a single interface variable that the whole program shares.
 */
#include "ide/ToolsAPI.h"

_di_IInterface BorlandIDEServices;
