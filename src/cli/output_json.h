#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "analysis/solve_result.h"
#include "runtime/oled_framebuffer.h"

namespace voltaro::cli {

// {"converged", "error" (only when not converged), "nodeVoltages", "branchCurrents",
//  "brokenComponentIds", and only when the circuit has islands "unpoweredNodeIds" and
//  "nodeReferences"}: the shape every command prints a solve in.
nlohmann::ordered_json solveResultToJson(const SolveResult& result);
// The same written straight to text, byte for byte what dumping that tree on one line gives:
// a large result is never held twice.
void writeSolveResult(std::string& out, const SolveResult& result);
// Prints it as one line, as printJsonLine prints a tree.
void printSolveResult(const SolveResult& result);

// {"pixels": 64 rows of 128 "0"/"1", "text": [{"x","y","size","on","text"}]}
nlohmann::ordered_json oledToJson(const OledFramebuffer& frame);

}  // namespace voltaro::cli
