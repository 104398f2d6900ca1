#pragma once

// The document container: format, writer, readers and in-memory editing.
#include "support/documents/DocumentFile.h"
#include "support/documents/DocumentFormat.h"
#include "support/documents/DocumentReader.h"
#include "support/documents/DocumentTree.h"
#include "support/documents/DocumentWriter.h"
