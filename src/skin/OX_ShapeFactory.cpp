// The shape factory and the skin's graphic types for the GUI-script reader.
// The factory is a member of the shape base but lives here, beside the shape
// classes it builds.
#include "skin/OX_ShapeFactory.h"

#include <cstring>
#include <iterator>
#include <utility>

#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_ShapeHexaRect.h"
#include "OX_View/graphics/OX_RoundRect.h"
#include "skin/OX_ShapeCirc.h"
#include "skin/OX_ShapeStar.h"
#include "skin/OX_StrokeTestShapes.h"
#include "skin/OX_View_StackGraphic.h"

namespace {

template <class T>
OX_Shape* make(OX_ViewMan* vm, int32_t index) {
    return new T(vm, index);
}

OX_Shape* makeSwatch(OX_ViewMan* vm, int32_t) { return new OX_ColourSwatch(vm); }

struct ShapeType {
    const char* name;
    OX_Shape* (*build)(OX_ViewMan*, int32_t);
};

// Every type a shape writes into its GRAPHIC line, so that whatever the shape
// lab made comes back when the script is read.
constexpr ShapeType kShapeTypes[] = {
    {"circ", &make<OX_ShapeCirc>},
    {"rotate tri", &make<OX_ShapeRotateTri>},
    {"rounded rect", &make<OX_RoundRect>},
    {"captioned rect", &make<OX_CaptionRect>},
    {"star shape", &make<OX_ShapeStar>},
    {"tick ring", &make<OX_ShapeTickRing>},
    {"miter test", &make<OX_MiterTest>},
    {"ring test", &make<OX_RingTest>},
    {"hexarect", &make<OX_ShapeHexaRect>},
    {"Cell Shape", &make<OX_CellShape>},
    {"colour swatch", &makeSwatch},
};

template <size_t I>
OX_Graphic* readShape(OX_ViewMan* vm, int32_t theme) {
    return kShapeTypes[I].build(vm, theme);
}

template <class T>
OX_Graphic* readGraphic(OX_ViewMan* vm, int32_t theme) {
    return new T(vm, theme);
}

template <size_t... I>
void registerShapes(std::index_sequence<I...>) {
    (OX_ViewMan::registerGraphicType(kShapeTypes[I].name, &readShape<I>), ...);
}

}  // namespace

OX_Shape* OX_Shape::createFromType(const char* typeName, OX_ViewMan* vm, int32_t index) {
    if (!typeName) return nullptr;
    for (const ShapeType& type : kShapeTypes)
        if (std::strcmp(type.name, typeName) == 0) return type.build(vm, index);
    return nullptr;
}

void registerSkinGraphicTypes() {
    registerShapes(std::make_index_sequence<std::size(kShapeTypes)>());
    OX_ViewMan::registerGraphicType("stack", &readGraphic<OX_View_StackGraphic>);
    OX_ViewMan::registerGraphicType("blur", &readGraphic<OX_View_StackBlur>);
    OX_ViewMan::registerGraphicType("hsv", &readGraphic<OX_View_StackHSV>);
}
