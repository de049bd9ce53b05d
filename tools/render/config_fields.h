// Names of the engine's configuration fields, for setting them from text.
//
// Every one of the 59 fields of vz_abdec_config is listed under its own name
// with its word offset and kind: flags are 32-bit integers (given as
// integers, e.g. "1"), every other field is a float (given as a finite
// decimal number, e.g. "-3.5" or "1e3"). Values are stored as given; the
// engine clamps them when the configuration is applied.
#pragma once

#include <cstddef>
#include <string>

#include "abdec/vz_abdec_records.h"

namespace render {

struct ConfigField {
    const char* name;
    size_t offset; // byte offset in vz_abdec_config
    bool flag;     // int32 flag (else float)
};

// All fields in record order.
const ConfigField* configFields();
size_t configFieldCount();

// The field called `name`, or null.
const ConfigField* findConfigField(const std::string& name);

// Parses `text` for `field` and stores it in `config`. On failure leaves
// `config` unchanged and describes the problem in `error`.
bool setConfigField(vz_abdec_config& config, const ConfigField& field, const std::string& text, std::string& error);

// The value of `field` in `config` as text: an integer for flags, the
// shortest exact decimal form for floats ("%.9g" trimmed).
std::string formatConfigField(const vz_abdec_config& config, const ConfigField& field);

// Parsers shared with the command line: the whole text must be the number.
bool parseInt32(const std::string& text, int32_t& value);
bool parseFiniteFloat(const std::string& text, float& value);

} // namespace render
