/*
 * Builds the product's names afresh from the process description block at every call.
 */
#include "OrvexFrame/engine/OX_EngineServices.h"

OX_ProductInfo OX_EngineServices::getProductInfo() const {
    return makeProductInfo(processDescription.productTitle, processDescription.makerName,
                           processDescription.componentName, processDescription.productName);
}
