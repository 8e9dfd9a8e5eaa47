#include "design/scriptlistobject.h"
