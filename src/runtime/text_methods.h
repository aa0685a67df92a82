#pragma once
// The String methods of the board's reference (length, substring, indexOf, trim, ...), as
// members of a text value. Texts never change: the methods that change a String in place on
// the board (toUpperCase, trim, replace, concat, remove, setCharAt) return the changed text,
// and the compiler stores it back into the variable they were called on.

#include <span>
#include <string>
#include <string_view>

#include "runtime/value.h"

namespace voltaro {

// The member `name` of text as a function bound to it, or undefined when texts have none.
SketchValue textMember(const SketchValue& text, const std::string& name);

// The index of the text method `name` for callTextMethod, or -1 when texts have none.
int textMethodIndex(std::string_view name);
// The text method `index` called on self, as textMember's function would be, without making
// the function.
SketchValue callTextMethod(int index, std::u16string_view self, std::span<const SketchValue> args);

// Whether s.name(...) on the board changes s itself.
bool isChangingTextMethod(std::string_view name);

}  // namespace voltaro
