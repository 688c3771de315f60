#include "support/drop_files.h"

std::vector<std::string> gap_door_sys() {
  return {"COM1:",
          "2400",
          "8",
          "1",
          "19200",
          "Y",
          "Y",
          "Y",
          "Y",
          "Rick Greer",
          "Lewisville, Tx.",
          "214 221-7814",
          "214 221-7814",
          "PASSWORD",
          "110",
          "1456",
          "03/14/88",
          "7560",
          "126",
          "GR",
          "23",
          "Y",
          "1,2,3,4,5,6,7",
          "7",
          "01/01/99",
          "1",
          "Y",
          "0",
          "0",
          "0",
          "999999",
          "10/22/88",
          "G:\\GAP\\MAIN",
          "G:\\GAP\\GEN",
          "Michael",
          "Stud",
          "00:05",
          "Y",
          "N",
          "Y",
          "14",
          "0",
          "07/07/90",
          "14:32",
          "12:13",
          "9999",
          "0",
          "0",
          "0",
          "None",
          "0",
          "0"};
}

std::vector<std::string> first_lines(std::vector<std::string> lines, size_t count) {
  lines.resize(count);
  return lines;
}

std::vector<std::string> with_line(std::vector<std::string> lines, size_t number, std::string text) {
  lines.at(number - 1) = std::move(text);
  return lines;
}

std::vector<std::string> synchronet_chain() {
  return {"27",
          "EDITOR",
          "BOB MARX",
          "",
          "25",
          "M",
          "100",
          "10/14/91",
          "80",
          "25",
          "255",
          "0",
          "0",
          "1",
          "1",
          "86220",
          "/sbbs/node1/",
          "/sbbs/data/",
          "node.log",
          "38400",
          "0",
          "B.U.G. Bytes BBS",
          "Pat Marr",
          "0",
          "0",
          "1079",
          "19",
          "2",
          "2",
          "8N1"};
}
