// A small JSON reader and writer for the component layer's own files (registry, property bags).
// It keeps the order of object members and is safe on any input: bytes in, a tree or an error out.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace platform::com::json {

struct Value {
  // Declared here, defined in json.cpp where Value is complete: clang with libstdc++ cannot
  // otherwise instantiate the member pair of an incomplete Value.
  Value();
  ~Value();
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;

  enum Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Null;
  bool boolean = false;
  double number = 0;
  bool integral = false;     // written without fraction or exponent and fits 64 bits
  std::int64_t integer = 0;  // valid when integral
  QString string;
  std::vector<Value> array;
  std::vector<std::pair<QString, Value>> object;
};

struct ParseError : std::runtime_error {
  ParseError(std::size_t offset, const std::string& what)
      : std::runtime_error(what), offset(offset) {}
  std::size_t offset;
};

// Throws ParseError. Strict JSON, UTF-8, nesting at most 128 deep.
Value Parse(const QByteArray& data);

// A JSON string literal, UTF-8.
QByteArray Quote(const QString& s);
// A JSON number for a double (shortest form that reads back the same); throws for NaN/infinity.
QByteArray Number(double v);
QByteArray Number(float v);

}  // namespace platform::com::json
