// Hand-made outputs databases for the reader tests: the writer's own tables and value
// records, written straight through SQLite or the Firebird client.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fbdatabase.h"
#include "outdbformat.h"

namespace vdn::testdb {

struct Attr {
  int id;
  std::string name;
  int parent;
  int index;
  int type;
  int decplaces;
  std::string units;
};

struct Row {
  double time;
  ValueRecord rec;
  std::optional<std::string> rawBlob;  // bytes stored as they are (a damaged record)
};

struct Run {
  int id;
  std::string descr;
  double start;
  double end;
  std::vector<Row> rows;
};

struct Database {
  std::string simName;
  std::vector<Attr> attrs;
  std::vector<Run> runs;
};

// Attribute ids of the standard fixture.
enum : int {
  kRain = 1,     // single, mm, 1 place
  kCount = 2,    // 4-byte integer
  kFlag = 4,     // Boolean
  kName = 5,     // string
  kBig = 6,      // 8-byte integer
  kSoil = 7,     // record
  kLayers = 8,   // array member of the record
  kLayer1 = 9,   // single, element of the array
  kLayer2 = 10,  // single
  kDepth = 11,   // double member of the record
};

// Values of run 1 on day d (days since 1 November 2000).
float rainOn(int d);
int countOn(int d);
bool flagOn(int d);
std::string nameOn(int d);

// Run 1 "Base run": daily rows from 1 November 2000 to 31 March 2005 except 1 July to
// 31 August 2002; on 1 December 2000 the record has no rain and no name; on 15 January 2001
// its bytes are damaged. Run 2 "Run/two": 1 to 10 January 2001, rain 100 + day.
// trueValue: how a Boolean true is stored (-1 by the Access writer, 1 by the Interbase one).
Database standardDatabase(float trueValue);

bool isGapDay(double t);
double day(int year, int month, int d, int h = 0, int m = 0, int s = 0);

void writeSqlite(const Database& db, const std::string& path);
void writeFirebird(const Database& db, const FbConnectParams& params);

}  // namespace vdn::testdb
