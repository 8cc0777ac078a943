#pragma once
// Forward declarations of the engine's main classes.

namespace tarvoui::engine {
class Element;
class TextElement;
class Document;
class Context;
class StyleSheet;
class FontMetrics;
class RenderInterface;  // painting back-end, declared by the paint area
class SystemInterface;  // time, clipboard, cursor, logging, declared by the paint area
struct ComputedValues;
}  // namespace tarvoui::engine
