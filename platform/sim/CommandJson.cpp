/*
 * Parses a command argument with the library's SAX parser into a Builder, which assembles the
 * value itself and stops the parse by returning false as soon as a budget is exceeded or the text
 * is not JSON. parseCommandJson writes into `value` only on success.
 */
#include "platform/sim/CommandJson.h"

#include <vector>

#include "platform/foundation/ValueJson.h"

namespace sim {
namespace {

// Builds the value from the parser's events with a stack of open arrays and objects.
class Builder {
 public:
  bool null() { return add(nullptr); }
  bool boolean(bool value) { return add(value); }
  bool number_integer(Json::number_integer_t value) { return add(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return add(value); }
  bool number_float(Json::number_float_t value, const std::string&) { return add(value); }
  // Only string and key text counts towards the byte budget; numbers and literals do not.
  bool string(std::string& value) { return spend(value.size()) && add(std::move(value)); }
  bool binary(Json::binary_t&) { return refuse("binary values are not JSON"); }

  bool start_object(std::size_t) { return open(true); }
  bool key(std::string& name) {
    if (!spend(name.size())) return false;
    open_.back().key = std::move(name);
    return true;
  }
  bool end_object() { return close(open_.back().object.take()); }
  bool start_array(std::size_t) { return open(false); }
  bool end_array() { return close(std::move(open_.back().array)); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return refuse("not JSON");
  }

  Json root;
  std::string error;

 private:
  struct Container {
    bool isObject = false;
    Json array = Json::array();
    JsonObjectBuilder object;
    std::string key;
  };

  bool refuse(const std::string& why) {
    // Keeps the first reason given when several events refuse.
    if (error.empty()) error = why;
    return false;
  }

  bool spend(size_t bytes) {
    bytes_ += bytes;
    return bytes_ <= budget_.bytes || refuse("its text is larger than the app converts");
  }

  bool add(Json value) {
    // Every scalar counts once, and every array or object once more when it closes: "[1,2]" counts
    // three values.
    if (++values_ > budget_.values) return refuse("it has more values than the app converts");
    if (open_.empty()) {
      root = std::move(value);
    } else if (open_.back().isObject) {
      open_.back().object.set(std::move(open_.back().key), std::move(value));
    } else {
      open_.back().array.push_back(std::move(value));
    }
    return true;
  }

  bool open(bool isObject) {
    // With a depth of 2, "[[" opens two containers and a third "[" is refused.
    if (open_.size() >= budget_.depth) return refuse("nested more than " + std::to_string(budget_.depth) + " deep");
    open_.emplace_back();
    open_.back().isObject = isObject;
    return true;
  }

  bool close(Json value) {
    // Popped before adding, so the finished container lands in its parent, or becomes the root
    // when it was outermost.
    open_.pop_back();
    return add(std::move(value));
  }

  const JsonBudget budget_;
  std::vector<Container> open_;
  uint64_t values_ = 0;
  uint64_t bytes_ = 0;
};

}  // namespace

std::string parseCommandJson(std::string_view text, Json& value) {
  Builder builder;
  // A false return with no reason recorded is still reported as "not JSON".
  if (!Json::sax_parse(text, &builder) && builder.error.empty()) builder.error = "not JSON";
  if (!builder.error.empty()) return builder.error;
  value = std::move(builder.root);
  return std::string();
}

}  // namespace sim
