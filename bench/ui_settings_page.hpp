#pragma once
// The markup of a document shaped like a settings page, shared by the UI benchmarks: a header
// with five tabs, a scrolling body of option rows (40 unless asked) (label, wrapping description, three choice
// buttons) and a footer with two buttons. About 450 elements.

#include <string>

namespace tarvo_bench {

inline std::string settings_markup(bool footer_spacer, int rows = 40) {
  std::string m = "<div class='page'><div class='header'>";
  for (const char* t : {"General", "Controls", "Graphics", "Sound", "Mods"})
    m += std::string("<div class='tab'>") + t + "</div>";
  m += "</div><div class='body' id='body'>";
  for (int i = 0; i < rows; ++i) {
    m += "<div class='row'><div class='label'>Option number " + std::to_string(i) + "</div>";
    m += "<div class='desc'>A longer description of what this option changes, which wraps over lines.</div>";
    m += "<div class='choices'>";
    for (int k = 0; k < 3; ++k)
      m += std::string("<div class='choice") + (k == i % 3 ? " on" : "") + "'>Choice " + std::to_string(k) + "</div>";
    m += "</div></div>";
  }
  m += "</div><div class='footer'><div class='button'>Apply</div>";
  if (footer_spacer) m += "<div class='spacer'/>";
  m += "<div class='button'>Back</div></div></div>";
  return m;
}

}  // namespace tarvo_bench
