/*
 * Builds JSON text in one string, taking commas, line breaks and indentation from a stack of flags
 * for the open containers. Keys, values and opening brackets all pass through before_value, which
 * writes the separator. Callers must pair each opening with its closing and write a key before
 * each value in an object.
 */
#include "json_writer.h"

namespace app_lib {

void append_json_text(std::string& out, std::string_view value) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (char c : value) {
    // Plain char may be signed; without this cast, UTF-8 bytes from 0x80 up would compare below
    // 0x20.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += hex[byte >> 4];
          out += hex[byte & 0xf];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void JsonWriter::new_line(std::size_t depth) {
  out_ += '\n';
  out_.append(2 * depth, ' ');
}

void JsonWriter::before_value() {
  // A value after its key belongs to the same member, so it gets no comma or line break.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_members_.empty()) return;
  if (has_members_.back()) out_ += ',';
  has_members_.back() = true;
  if (style_ == Style::pretty) new_line(has_members_.size());
}

void JsonWriter::key(std::string_view name) {
  before_value();
  append_json_text(out_, name);
  out_ += style_ == Style::pretty ? ": " : ":";
  after_key_ = true;
}

void JsonWriter::open(char bracket) {
  before_value();
  out_ += bracket;
  has_members_.push_back(false);
}

void JsonWriter::close(char bracket) {
  // Read before the pop, while the line break uses the depth after it, which aligns the bracket
  // with the container's own line.
  const bool had_members = has_members_.back();
  has_members_.pop_back();
  if (had_members && style_ == Style::pretty) new_line(has_members_.size());
  out_ += bracket;
}

void JsonWriter::text(std::string_view value) {
  before_value();
  append_json_text(out_, value);
}

void JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void JsonWriter::integer(std::int64_t value) {
  before_value();
  out_ += std::to_string(value);
}

}  // namespace app_lib
