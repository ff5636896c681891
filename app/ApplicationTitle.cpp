#include "app/ApplicationTitle.h"

#include <algorithm>

QString ApplicationTitle(const QString& programFilePath) {
  QString name = programFilePath;
  // The folder ends at the last separator; on Windows a drive letter's ":" ends it as well.
#ifdef _WIN32
  const qsizetype folderEnd = std::max({name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'), name.lastIndexOf(u':')});
#else
  const qsizetype folderEnd = name.lastIndexOf(u'/');
#endif
  name.remove(0, folderEnd + 1);
  const qsizetype dot = name.indexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  if (name.isEmpty()) return name;
  // The first letter may be a surrogate pair: keep the whole character.
  const qsizetype firstLength = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
  return name.left(firstLength) + name.mid(firstLength).toLower();
}
