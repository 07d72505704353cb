#pragma once

#include <QString>
#include <string>

// What keeps two data roots on one session bus apart: the programs of one
// data root own, call and broadcast under names no program of another data
// root uses, so that a throw-away data root can run beside the user's own.
namespace zoq::platform::bus {

// The data root's tag: empty for the user's default data root, whose names
// stay as they always were, else "r" and 16 hex digits of a hash of the data
// root's canonical path (a valid element of a bus name and of an object path).
std::string dataRootTag();

// `name` as this data root's programs own and call it: "com.zoq.Quenby", or
// "com.zoq.Quenby.r0123456789abcdef" for another data root.
QString scopedBusName(const QString& name);
// `path` as this data root's programs send and hear it: the tag is added as
// a last element.
QString scopedObjectPath(const QString& path);

}  // namespace zoq::platform::bus
