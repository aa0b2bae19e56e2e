// The width of every lane representation: four doubles per vector. The walk
// shapes (walks/shapes.h) are counted in it.
#ifndef PLOVRIN_LANES_WIDTH_H
#define PLOVRIN_LANES_WIDTH_H

namespace plovrin {
namespace {

inline constexpr int lanes = 4;

}  // namespace
}  // namespace plovrin

#endif  // PLOVRIN_LANES_WIDTH_H
