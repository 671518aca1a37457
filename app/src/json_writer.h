#pragma once
// Writes JSON text member by member, in the order given: compact, or indented by two spaces
// with "{}" and "[]" for empty containers.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace app_lib {

class JsonWriter {
 public:
  enum class Style { compact, pretty };
  explicit JsonWriter(Style style) : style_(style) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view name);

  void text(std::string_view value);
  void boolean(bool value);
  void integer(std::int64_t value);

  const std::string& str() const { return out_; }

 private:
  void before_value();
  void open(char bracket);
  void close(char bracket);
  void new_line(std::size_t depth);

  Style style_;
  std::string out_;
  std::vector<bool> has_members_;  // one flag per open container
  bool after_key_ = false;
};

// Quotation mark, backslash and U+0000..U+001F escaped (\b \t \n \f \r, else \u00xx in lower
// case); every other byte as it is.
void append_json_text(std::string& out, std::string_view value);

}  // namespace app_lib
