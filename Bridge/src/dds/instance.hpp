#pragma once
// Roots of the entity wrapper; instances are always held by their concrete types.

namespace korvix::dds {

class Instance {
public:
    virtual ~Instance() = default;
};

class Publisher : public Instance {};

class Subscriber : public Instance {};

}  // namespace korvix::dds
