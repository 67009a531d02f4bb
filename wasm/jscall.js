// SPDX-License-Identifier: MIT
// The module's one import of its own, calvix_jscall (abi.cpp), declared to
// the toolchain; the npm package's loader gives the real one.
mergeInto(LibraryManager.library, {
  calvix_jscall: function () {
    throw new Error('calvix_jscall comes from the package loader');
  },
});
