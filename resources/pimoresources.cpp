#include "pimoresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
void InitPimoResources() {
    Q_INIT_RESOURCE(resources);
}
