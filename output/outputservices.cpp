#include "output/outputservices.h"
