/*
 * Describes two component classes; the second adds no string properties to the first's.
 */
#include "vcl/DB.h"

LEXORA_DEFINE_CLASS(TField, TComponent,
                    c.String("DisplayLabel", &TField::GetDisplayLabel, &TField::SetDisplayLabel)
                        .String("FieldName", &TField::GetFieldName, &TField::SetFieldName));
LEXORA_DEFINE_CLASS(TStringField, TField);
