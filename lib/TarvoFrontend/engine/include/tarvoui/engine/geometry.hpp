#pragma once
// Small value types shared by every part of the document engine.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tarvoui::engine {

struct Vector2f {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Vector2f&, const Vector2f&) = default;
  Vector2f operator+(Vector2f o) const { return {x + o.x, y + o.y}; }
  Vector2f operator-(Vector2f o) const { return {x - o.x, y - o.y}; }
};

struct Rect {
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
  float right() const { return x + width; }
  float bottom() const { return y + height; }
  bool contains(Vector2f p) const { return p.x >= x && p.y >= y && p.x < right() && p.y < bottom(); }
  // The overlap of two rectangles; empty (zero width or height) where they do not meet.
  Rect intersection(const Rect& o) const {
    const float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    const float x1 = std::min(right(), o.right()), y1 = std::min(bottom(), o.bottom());
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// An RGBA colour, one byte per channel, straight (not premultiplied) alpha.
struct Colourb {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Colourb&, const Colourb&) = default;
};

// Per-side values in the order top, right, bottom, left.
struct Edges {
  float top = 0.0f, right = 0.0f, bottom = 0.0f, left = 0.0f;
  float horizontal() const { return left + right; }
  float vertical() const { return top + bottom; }
  friend bool operator==(const Edges&, const Edges&) = default;
};

// A 2D affine map: x' = a*x + c*y + e, y' = b*x + d*y + f.
struct Matrix2D {
  float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, e = 0.0f, f = 0.0f;

  static Matrix2D translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
  static Matrix2D scale(float x, float y) { return {x, 0, 0, y, 0, 0}; }
  static Matrix2D rotate_degrees(float deg) {
    const float r = deg * 3.14159265358979323846f / 180.0f;
    const float cs = std::cos(r), sn = std::sin(r);
    return {cs, sn, -sn, cs, 0, 0};
  }
  // (this * o) applies o first, then this.
  Matrix2D operator*(const Matrix2D& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.e + c * o.f + e, b * o.e + d * o.f + f};
  }
  Vector2f apply(Vector2f p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  bool is_identity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }
  // False when the map is singular (a zero scale); out is left unchanged then.
  bool inverse(Matrix2D& out) const {
    const float det = a * d - b * c;
    if (det == 0.0f || !std::isfinite(det)) return false;
    const float id = 1.0f / det;
    out = {d * id, -b * id, -c * id, a * id, (c * f - d * e) * id, (b * e - a * f) * id};
    return true;
  }
  // The axis-aligned bounding box of r's four corners under this map.
  Rect bounds(const Rect& r) const {
    if (is_identity()) return r;
    const Vector2f p[4] = {apply({r.x, r.y}), apply({r.right(), r.y}), apply({r.right(), r.bottom()}),
                           apply({r.x, r.bottom()})};
    float x0 = p[0].x, y0 = p[0].y, x1 = p[0].x, y1 = p[0].y;
    for (const auto& q : p) {
      x0 = std::min(x0, q.x);
      y0 = std::min(y0, q.y);
      x1 = std::max(x1, q.x);
      y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
  }
  friend bool operator==(const Matrix2D&, const Matrix2D&) = default;
};

}  // namespace tarvoui::engine
