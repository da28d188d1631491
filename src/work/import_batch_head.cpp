#include "work/import_batch.h"

namespace work {

std::string side_table_statement() {
  return "IF OBJECT_ID('TabKvazbyImp_EXT') IS NULL \r"
         "  Begin \r"
         "    CREATE TABLE TabKvazbyImp_EXT(ID INT Null, _Vyssi_NazevAnglicky NVARCHAR(100) Null, "
         "_Vyssi_ProductGroupID NVARCHAR(30) Null, _Vyssi_GTIN NVARCHAR(14) Null) \r"
         "\t End \r"
         "Else \r"
         "  Begin \r"
         "    IF COLUMNPROPERTY(OBJECT_ID(N'dbo.TabKvazbyImp_EXT'),N'_Vyssi_NazevAnglicky',"
         "N'AllowsNull') IS NULL \r"
         "      ALTER TABLE dbo.TabKvazbyImp_EXT ADD _Vyssi_NazevAnglicky NVARCHAR(100) NULL \r"
         "    IF COLUMNPROPERTY(OBJECT_ID(N'dbo.TabKvazbyImp_EXT'),N'_Vyssi_ProductGroupID',"
         "N'AllowsNull') IS NULL \r"
         "      ALTER TABLE dbo.TabKvazbyImp_EXT ADD _Vyssi_ProductGroupID NVARCHAR(30) NULL \r"
         "    IF COLUMNPROPERTY(OBJECT_ID(N'dbo.TabKvazbyImp_EXT'),N'_Vyssi_GTIN',N'AllowsNull') "
         "IS NULL \r"
         "      ALTER TABLE dbo.TabKvazbyImp_EXT ADD _Vyssi_GTIN NVARCHAR(14) NULL \r"
         "  End ";
}

void write_batch_head(BatchText& out) {
  out.start_section();
  out << "\r"
         "IF OBJECT_ID('tempdb..#TabTempUziv') IS NULL\r"
         "  CREATE TABLE #TabTempUziv(Tabulka VARCHAR(255)NOT NULL ,SCOPE_IDENTITY INT NULL,"
         "Datum DATETIME NULL)\r"
         "declare @IDH INT, @IDP INT, @CisOrg INT, @Ret INT, @IDAdr nvarchar(10), "
         "@KoDMeny nvarchar(3), @ISOKodZ nvarchar(3)\r"
         "declare @IDZam INT, @IDKOs INT, @IDOrganizace INT, @JCbezDaniKCP numeric(19,6), "
         "@VstupCenaH Tinyint \r"
         "IF (OBJECT_ID(N'TempDB..#PomTab_ZK' ) IS NULL) \r"
         "  CREATE TABLE #PomTab_ZK (ID integer NULL) \r"
         "ELSE delete #PomTab_ZK \r"
         "declare @Chyba NVARCHAR(MAX)=N'' \r"
         "SET @IDAdr='' \r"
         "SET @Ret=0 ";
}

void write_begin_transaction(BatchText& out) {
  out.start_section();
  out << "BEGIN TRAN ";
}

void write_transaction_lock(BatchText& out, std::string_view resource) {
  out.format("EXEC @Ret=sp_getapplock @Resource=N'%s', @LockMode=N'Exclusive', @LockOwner=N'Transaction' \r"
             "IF @Ret<0 begin SET @Ret=5 GOTO CHYBA end \r"
             "SET @Ret=0 \r",
             resource);
}

}  // namespace work
