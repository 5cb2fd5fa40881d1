#pragma once
// What a header needs to declare a class's Describe(ClassBuilder<T>&): the registry itself (registry.h)
// is included where a class is described or registered.

namespace platform::reflect {

template <class T>
class ClassBuilder;
class ClassInfo;

}  // namespace platform::reflect
