// The game model's calls into the 3D engine reach its real bodies: a cart made for a building
// whose 3D object stands in the town looks below it for its starting dummy and goes back to
// the universe that was current.
#include "engine3d/d3.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "tests/gamestate/gm_fixture.h"

namespace {

using Objekt3D = GmModel;

TEST_F(Objekt3D, CartCreationSwitchesToTheTownAndBack) {
  ASSERT_EQ(Open(), 0);
  Person(4, 50);
  gm_IdCounter = 51;
  gm_GebaeudeInst* geb = gm_CreateGebaeude(41, 4);
  ASSERT_NE(geb, nullptr);
  // The building's group in the town, its cart dummy a level below the top.
  d3_Object* house = SpawnObject(D3_TYPE_DUMMY, "haus");
  d3_LinkObject(nullptr, house);
  d3_Object* yard = SpawnObject(D3_TYPE_DUMMY, "hof");
  d3_LinkObject(house, yard);
  d3_Object* dummy = SpawnObject(D3_TYPE_DUMMY, "dummy_TRANSPORTER");
  d3_LinkObject(yard, dummy);
  d3_SetObjectPos3f(house, 100, 0, 50);
  gm_SetGeb3DObjekt(geb, house);
  EXPECT_EQ(d3_FindObject(house, 0xFFFFFFFFu, "dummy_TRANSPORTER", nullptr), dummy);

  // Looking at an interior while the cart is made.
  ASSERT_TRUE(d3_Hook.d3_SetUniverse(3, false));
  d3_Object* interior_camera = d3_CurrentCamera;
  ASSERT_NE(interior_camera, nullptr);
  for (int prototype : {308, 309, 310})
    ASSERT_NE(gm_CreateObjekt(geb->id, prototype, 1), nullptr);
  EXPECT_EQ(d3_CurrentUniverse, 3);
  EXPECT_EQ(d3_CurrentCamera, interior_camera);
  EXPECT_EQ(d3_Universes[0].first, house); // the town kept its objects
  gm_SetGeb3DObjekt(geb, nullptr);
}

} // namespace
