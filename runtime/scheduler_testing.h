// For tests of what the scheduler (scheduler.h) still holds for an object that goes away.
#pragma once

// The number of delayed and queued calls that would reach the object: as the method's object
// or as the argument (a deferred deletion counts too). Zero once an object's destructor has
// cancelled what it queued.
int CallsReaching(const void* object);
