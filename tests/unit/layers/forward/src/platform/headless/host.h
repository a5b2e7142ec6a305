#pragma once

// The back ends know nothing of each other.
namespace orvelin::gtk {
using Surface = int;
}
