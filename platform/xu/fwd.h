#pragma once
// Forward declarations of the middleware stand-in's value and object types, for
// headers that only pass them around.
namespace xu {

struct Empty {};
class AnyValue;
class AnyReference;
class TypeInterface;
class GenericObject;
template <typename T>
class Object;
// The untyped service object the dialog elements call through.
using AnyObject = Object<Empty>;
class Session;
class EventLoop;
template <typename T>
class Future;
template <typename T>
class Promise;

}  // namespace xu
