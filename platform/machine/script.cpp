/*
 * Turns the script's text into events sorted by frame, which the machine walks through once as its
 * frame count grows. ParseScript cuts the text into words and hands each to ParseEvent, which
 * splits it at its first colon. The first bad word stops the parse, and its reason goes into the
 * error; events read before it stay in the script, unsorted.
 */
#include "platform/machine/script.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/host/environment.hpp"

namespace platform {
namespace {

bool ParseEvent(std::string_view text, ScriptEvent& event, std::string& why) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    why = "expected FRAME:ACTION";
    return false;
  }
  const std::string_view frame = text.substr(0, colon);
  const std::string_view action = text.substr(colon + 1);
  // from_chars stops at the first character that is no digit, so the end is checked too: 12x stops
  // at x and is refused, as is 0.
  const auto [end, ec] = std::from_chars(frame.data(), frame.data() + frame.size(), event.frame);
  if (frame.empty() || ec != std::errc() || end != frame.data() + frame.size() || event.frame < 1) {
    why = "the frame must be a whole number from 1";
    return false;
  }
  if (action.empty()) {
    why = "no action after the frame";
    return false;
  }
  // Lower case serves only to match action words; the dump path and the key are taken from the
  // action as written.
  std::string lower(action);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "esc-down") {
    event.kind = ScriptEvent::Kind::kEscDown;
    return true;
  }
  if (lower == "pause" || lower == "resume") {
    event.kind = lower == "pause" ? ScriptEvent::Kind::kPause : ScriptEvent::Kind::kResume;
    return true;
  }
  if (lower == "esc-up") {
    event.kind = ScriptEvent::Kind::kEscUp;
    return true;
  }
  if (lower.starts_with("dump=")) {
    event.kind = ScriptEvent::Kind::kDump;
    event.path = std::string(action.substr(5));
    if (event.path.empty()) {
      why = "dump= needs a file name";
      return false;
    }
    return true;
  }
  event.kind = ScriptEvent::Kind::kKey;
  std::optional<PcKey> key;
  if (action.size() == 1) {
    if (action[0] != ':' && action[0] > ' ' && action[0] < 127) key = KeyForCharacter(action[0]);
  } else {
    key = KeyNamed(action);
  }
  if (!key) {
    why = "unknown key " + Quoted(action) + " (a printable character, or one of " + KeyNames() + ")";
    return false;
  }
  event.key = *key;
  return true;
}

}  // namespace

bool Script::HasDumps() const {
  return std::any_of(events.begin(), events.end(), [](const ScriptEvent& e) { return e.kind == ScriptEvent::Kind::kDump; });
}

bool ParseScript(std::string_view text, Script& script, std::string& error) {
  script.events.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == ',') {
      ++i;
      continue;
    }
    // A word runs to the next space or comma, so a dump's file name can hold neither.
    std::size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != ',') ++end;
    const std::string_view word = text.substr(i, end - i);
    ScriptEvent event;
    std::string why;
    if (!ParseEvent(word, event, why)) {
      error = "bad event " + Quoted(word) + " in MODE13_SCRIPT: " + why;
      return false;
    }
    script.events.push_back(std::move(event));
    i = end;
  }
  // Stable, so events of one frame keep their written order: 5:b 3:a 5:c runs as a, b, c.
  std::stable_sort(script.events.begin(), script.events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
  return true;
}

}  // namespace platform
