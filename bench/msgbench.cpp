#include "benches.h"

void regmessages() {}
