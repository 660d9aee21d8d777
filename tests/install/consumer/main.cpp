// An application built against an installed Lexora: prints the message "Welcome" of the
// language file LANGUAGE in the folder FOLDER.
#include <iostream>

#include "QLexora.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: consumer FOLDER LANGUAGE\n";
    return 2;
  }
  TQLexora lexora(nullptr);
  lexora.SetDirectory(argv[1]);
  lexora.SetLanguage(argv[2]);
  std::cout << lexora.Message("Welcome") << "\n";
  return 0;
}
