Begin Form Loan
   Width = 200
   Height = 48
   Begin Calvix Principal
      Left = 8
      Top = 10
      StrInput = "P = 200000"
   End
   Begin Calvix Rate
      Left = 44
      Top = 10
      StrInput = "r = 0.05/12"
   End
   Begin Calvix Months
      Left = 80
      Top = 10
      StrInput = "n = 30*12"
   End
   Begin Calvix Payment
      Left = 116
      Top = 10
      StrInput = "pay = P*r/(1-(1+r)^-n)"
   End
   Begin Calvix Interest
      Left = 152
      Top = 10
      StrInput = "pay*n - P"
   End
End
