/*
 * Hands the arguments after the program name to RunAmpacity and turns an escaping exception into
 * one line and status 2.
 */
#include "ampacity_cli.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  try {
    return ampelor::cli::RunAmpacity(std::vector<std::string>(argv + 1, argv + argc), std::cin,
                                     std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "ampacity: " << e.what() << "\n";
    return ampelor::cli::kUsage;
  }
}
