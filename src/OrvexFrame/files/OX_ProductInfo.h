#pragma once
// The four names of a product, as folder lookups and process-wide tables key
// on them. Each field holds at most 31 characters and a terminating zero.
#include "OrvexFrame/std/OX_STD.h"

struct OX_ProductInfo {
    OX_String32 title = {};       // display name with version; not used for folders
    OX_String32 maker = {};       // e.g. "z-ka"
    OX_String32 product = {};     // e.g. "Velorin"
    OX_String32 subProduct = {};  // the edition; equal to product for the plain product
};

// Fills a record; longer names are cut to 31 characters.
inline OX_ProductInfo makeProductInfo(const char* title, const char* maker, const char* product,
                                      const char* subProduct) {
    OX_ProductInfo info;
    OX_STD::Strcpy32(info.title, title ? title : "");
    OX_STD::Strcpy32(info.maker, maker ? maker : "");
    OX_STD::Strcpy32(info.product, product ? product : "");
    OX_STD::Strcpy32(info.subProduct, subProduct ? subProduct : "");
    return info;
}
