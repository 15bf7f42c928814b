// SVG path data ("M480-320 280-520l56-58 … Z") into a QPainterPath: the
// commands M L H V C S Q T A Z, absolute and relative, implicit repeats and
// packed numbers; arcs become cubic curves. Bad data fails as Format with the
// offset of the fault, never a partial path.
#pragma once

#include <QPainterPath>
#include <string_view>

namespace tw {

QPainterPath ParseSvgPathData(std::string_view data);

}  // namespace tw
