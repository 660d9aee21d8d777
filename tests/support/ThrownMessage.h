// Expecting an exception with a message: the message of the exception of type E that `action`
// raises, for the test to compare. A test that expects one and gets none fails here, naming the
// type, and gets back an empty message.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

template <class E, class Action>
std::string ThrownMessage(Action&& action) {
  try {
    action();
  } catch (const E& e) {
    return e.what();
  }
  ADD_FAILURE() << "no exception of type " << typeid(E).name() << " was raised";
  return {};
}
