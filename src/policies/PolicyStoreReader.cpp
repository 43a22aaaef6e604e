#include "policies/PolicyStoreReader.h"

#include "constants/WindowsUpdateNames.h"

TPolicyStores ReadPolicyStores() {
  using namespace WuNames;
  return {ReadKey(PolicyKey, PolicyValueNames(TPolicyStore::Gp)),
          ReadKey(PolicyAuKey, PolicyValueNames(TPolicyStore::Au)),
          ReadKey(MdmKey, PolicyValueNames(TPolicyStore::Mdm)),
          ReadKey(SettingsKey, PolicyValueNames(TPolicyStore::Ux))};
}
