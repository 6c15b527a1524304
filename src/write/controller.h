// The controllers a G-code program is written for, as the command line and the window name them.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace velkaro {

// Mach3 takes the classic program, byte for byte as Velkaro has always written it; LinuxCNC and
// GRBL take programs of their own (see MakeGcodeWriter).
enum class Controller { Mach3, LinuxCnc, Grbl };

struct ControllerInfo {
  Controller controller;
  std::string_view name;   // as --controller names it: "mach3"
  std::string_view title;  // as the window's menu shows it: "Mach3"
};

// Every controller, in menu order; the first is the default.
inline constexpr ControllerInfo kControllers[] = {
    {Controller::Mach3, "mach3", "Mach3"},
    {Controller::LinuxCnc, "linuxcnc", "LinuxCNC"},
    {Controller::Grbl, "grbl", "GRBL"},
};

// Every controller's name, in menu order, for the usage text and messages.
inline std::vector<std::string_view> ControllerNames() {
  std::vector<std::string_view> names;
  for (const ControllerInfo& info : kControllers) names.push_back(info.name);
  return names;
}

// The controller a name stands for, exactly as kControllers spells it.
constexpr std::optional<Controller> ControllerNamed(std::string_view name) {
  for (const ControllerInfo& info : kControllers)
    if (info.name == name) return info.controller;
  return std::nullopt;
}

}  // namespace velkaro
